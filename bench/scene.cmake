if(TARGET morlith_scene)
  morlith_bench(scene morlith_scene morlith_camera morlith_iwf_writer morlith_d3d9)
endif()
