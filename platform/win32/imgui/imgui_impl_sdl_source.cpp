// Dear ImGui's SDL2 platform backend, compiled from the package's source.
#include "imgui_impl_sdl.cpp"
