# The GL object tests run the driver's own objects in contexts made as the
# loader makes them; they need what the driver's DRI tests need.
include(${CMAKE_CURRENT_LIST_DIR}/../dri/extra.cmake)
# Their allocation-failure tests make the driver's own calloc fail.
target_link_libraries(${test_target} PRIVATE vanta_callocfault)
