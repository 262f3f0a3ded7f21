# The tone of a prepared picture, which needs no image library: the controls,
# the lightness measure and the automatic choice.
foreach(name test_tone test_lightness test_auto_tone test_saturation)
  vicline_test(${name})
  target_link_libraries(${name} PRIVATE vicline_tone)
endforeach()
