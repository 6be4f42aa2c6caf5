# bench-texture_load: a .x model with 512 x 512 JPEG textures through Scene::LoadX, against the
# same model without them.
if(TARGET morlith_scene)
  morlith_bench(texture_load morlith_scene morlith_d3d9)
endif()
