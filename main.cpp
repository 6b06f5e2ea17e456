// Quillow starts here: the application object, the main window from its
// layout, and the event loop until the window is closed.

#include <Application.h>
#include <Unit1.h>

#include <cstdio>

int main()
{
    try {
        Application.Initialize();
        Application.CreateForm(Form1);
        Application.Run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillow: %s\n", error.what());
        return 1;
    }
    return 0;
}
