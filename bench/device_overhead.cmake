# bench-device_overhead: our Direct3D device against a raw OpenGL loop drawing the same scene.
morlith_bench(device_overhead morlith_d3d9)
