// Linked into every test binary: shared libraries are never unloaded.
// The leak check runs when the process ends and cannot see blocks that only an unloaded
// library's globals still point to. The GL driver keeps such blocks (Mesa's software
// rasteriser swrast_dri.so and its EGL vendor library libEGL_mesa.so, unloaded when the last
// window closes), so every test that opened a window would report them as leaks. A library
// kept loaded keeps them reachable; a later dlopen of it finds it as loaded already.
extern "C" int dlclose(void*)
{
    return 0;
}
