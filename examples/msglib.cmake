# The message library's example: include() this from examples/CMakeLists.txt
# (this tree) or examples/installed-msglib/ (an installed copy).
add_executable(post_netmail ${CMAKE_CURRENT_LIST_DIR}/post_netmail.cpp)
target_link_libraries(post_netmail PRIVATE fidomsg::fidomsg)
