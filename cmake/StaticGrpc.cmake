# The host starts the plug-in several times per command, and a dynamic start maps and relocates
# about 50 shared objects of gRPC, protobuf, abseil, upb, RE2 and c-ares before main. Debian
# ships their static archives, so QUORVEL_STATIC_GRPC (on when they are all there, and always in a
# release) links them in; OpenSSL, zlib and the C++ runtime follow cmake/StaticRuntime.cmake.
# Defines quorvel_grpc_static (the archives, when on) and quorvel_re2 (RE2 either way).
pkg_check_modules(QUORVEL_GRPC_PC QUIET grpc++ protobuf re2)
set(_quorvel_shared_libs ssl crypto z dl m pthread rt atomic)
set(_quorvel_archives)
set(_quorvel_missing)
if(QUORVEL_GRPC_PC_FOUND)
  set(_names ${QUORVEL_GRPC_PC_STATIC_LIBRARIES})
  list(REMOVE_DUPLICATES _names)
  foreach(name IN LISTS _names)
    if(name IN_LIST _quorvel_shared_libs)
      continue()
    endif()
    find_library(_archive NAMES lib${name}.a HINTS ${QUORVEL_GRPC_PC_STATIC_LIBRARY_DIRS} NO_CACHE)
    if(_archive)
      list(APPEND _quorvel_archives ${_archive})
    else()
      list(APPEND _quorvel_missing ${name})
    endif()
    unset(_archive)
  endforeach()
endif()
if(QUORVEL_GRPC_PC_FOUND AND NOT _quorvel_missing)
  set(_quorvel_static_default ON)
else()
  set(_quorvel_static_default OFF)
endif()
option(QUORVEL_STATIC_GRPC "Link gRPC, protobuf, abseil, upb, RE2 and c-ares statically"
       ${_quorvel_static_default})
if(QUORVEL_RELEASE)
  set(QUORVEL_STATIC_GRPC ON CACHE BOOL "" FORCE)
endif()

add_library(quorvel_re2 INTERFACE)
if(QUORVEL_STATIC_GRPC)
  if(NOT QUORVEL_GRPC_PC_FOUND OR _quorvel_missing)
    message(FATAL_ERROR "QUORVEL_STATIC_GRPC: no pkg-config for grpc++, or no static archive for: ${_quorvel_missing}")
  endif()
  add_library(quorvel_grpc_static INTERFACE)
  target_include_directories(quorvel_grpc_static SYSTEM INTERFACE ${QUORVEL_GRPC_PC_INCLUDE_DIRS})
  # The archives refer to each other in cycles (abseil's among themselves), so the linker rescans;
  # the shared libraries they need go in the group too, or --as-needed drops them when a consumer
  # named them earlier on its own link line.
  target_link_libraries(quorvel_grpc_static INTERFACE
    "$<LINK_GROUP:RESCAN,${_quorvel_archives},${QUORVEL_SSL_LINK},${QUORVEL_CRYPTO_LINK},${QUORVEL_ZLIB_LINK}>"
    ${CMAKE_DL_LIBS} Threads::Threads)
  target_link_libraries(quorvel_re2 INTERFACE quorvel_grpc_static)
  message(STATUS "gRPC, protobuf, abseil, upb, RE2 and c-ares: static archives")
else()
  target_link_libraries(quorvel_re2 INTERFACE PkgConfig::RE2)
endif()
