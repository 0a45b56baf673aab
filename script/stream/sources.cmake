# The compact closure stream is part of the VM library itself: sq_writeclosure and
# sq_readclosure are VM entry points. Included from script/stdlib/CMakeLists.txt.
target_sources(tinelo_script PRIVATE
  ${PROJECT_SOURCE_DIR}/script/stream/ClosureStream.cpp
  ${PROJECT_SOURCE_DIR}/script/stream/ProtoVerifier.cpp)
