#include "ProgramArguments.h"

// The system gives the words as bytes, in the locale's encoding, which is
// UTF-8 on every desktop and in the page; they are passed on as they are.
ProgramArguments::ProgramArguments(int argc, char** argv)
    : ProgramArguments(std::vector<std::string>(argv + (argc > 0), argv + argc))
{
}
