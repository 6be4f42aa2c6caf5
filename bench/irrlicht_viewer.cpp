// irrlicht-viewer FILE: a small Irrlicht 1.8 OpenGL viewer, the peer of bench-first_frame. It
// shows the .x file in an 800 x 600 window as bench-frame_rate's peer does, until closed.
#include <cstdio>

bool IrrlichtOpen(const char* path, unsigned width, unsigned height);
bool IrrlichtFrame();
void IrrlichtClose();

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: irrlicht-viewer FILE\n");
        return 2;
    }
    if (!IrrlichtOpen(argv[1], 800, 600))
    {
        std::fprintf(stderr, "irrlicht-viewer: %s: not loaded\n", argv[1]);
        return 1;
    }
    while (IrrlichtFrame())
    {
    }
    IrrlichtClose();
    return 0;
}
