# Programs that draw installation assets. Their output is committed under
# assets/; run them by hand after changing what they draw.
add_executable(skingen tools/skingen.cpp)
target_link_libraries(skingen PRIVATE pv_lib)
add_executable(framegen tools/framegen.cpp)
target_link_libraries(framegen PRIVATE pv_lib)
add_executable(tplgen tools/tplgen.cpp)
target_link_libraries(tplgen PRIVATE pv_dm)
