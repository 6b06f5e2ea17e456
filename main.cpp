// Quillow starts here: the command line, then the application object, the main
// window from its layout, and the event loop until the window is closed.

#include <Application.h>
#include <CommandLine.h>
#include <PlatformText.h>
#include <PlayerChoices.h>
#include <ProgramArguments.h>
#include <Unit1.h>

#include <exception>
#include <string>

// mingw's start-up code calls main for a GUI program too, with the arguments
// in the ANSI code page, which ProgramArguments reads again in UTF-8.
int main(int argc, char** argv)
{
    const ProgramArguments arguments(argc, argv);
    const CommandLine commandLine = ParseCommandLine(arguments.Words(), ScaleVariable());
    if (commandLine.What == CommandLine::Action::Play && !commandLine.Warning.empty())
        ShowPlatformText(TextKind::Warning, commandLine.Warning);
    if (commandLine.What == CommandLine::Action::Refuse) {
        // Nothing is left to say if even the reason cannot be written.
        ShowPlatformText(TextKind::Error, commandLine.Text);
        return commandLine.ExitCode();
    }
    if (commandLine.What != CommandLine::Action::Play) {
        // The version or usage that was asked for and never arrived is a
        // failure, as GNU programs report it: `quillow --version >/dev/full`.
        const std::string failure = ShowPlatformText(TextKind::Information, commandLine.Text);
        if (!failure.empty()) {
            ShowPlatformText(TextKind::Error, "quillow: write error: " + failure + "\n");
            return 1;
        }
        return commandLine.ExitCode();
    }
    try {
        Application.Initialize(commandLine.Options);
        Application.CreateForm(Form1);
        Application.Run();
    } catch (const std::exception& error) {
        ShowPlatformText(TextKind::Error, "quillow: " + std::string(error.what()) + "\n");
        return 1;
    }
    return 0;
}
