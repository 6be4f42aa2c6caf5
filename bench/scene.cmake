if(TARGET morlith_scene)
  morlith_bench(scene morlith_scene morlith_camera morlith_iwf morlith_iwf_host morlith_d3d9)
endif()
