# The checks made before a photo is decoded that need no image library
# (tools/guard/, shared with the web page): built and run wherever the
# library is, libvips or not.
foreach(name test_decode_budget test_damage_warnings test_tiff_magic)
  vicline_test(${name})
  target_link_libraries(${name} PRIVATE vicline_guard)
endforeach()
