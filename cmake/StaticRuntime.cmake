# The shipped plug-in links OpenSSL, zlib and the C++ runtime in as well (QUORVEL_STATIC_RUNTIME),
# so that a start maps only libc and libm and resolves no symbols across libraries: the host
# starts the plug-in several times per command. Only targets with the property
# QUORVEL_STATIC_RUNTIME take the archives; tests and the emulator load Debian's httplib, which
# needs the shared OpenSSL, and two copies of OpenSSL must never meet in one process.
# Defines quorvel_ssl, quorvel_crypto and quorvel_zlib, and quorvel_static_runtime(TARGET).
find_library(QUORVEL_SSL_ARCHIVE NAMES libssl.a)
find_library(QUORVEL_CRYPTO_ARCHIVE NAMES libcrypto.a)
find_library(QUORVEL_ZLIB_ARCHIVE NAMES libz.a)
if(QUORVEL_SSL_ARCHIVE AND QUORVEL_CRYPTO_ARCHIVE AND QUORVEL_ZLIB_ARCHIVE AND
   NOT QUORVEL_SANITIZE AND NOT QUORVEL_TSAN AND NOT QUORVEL_FUZZ)
  set(_quorvel_runtime_default ON)
else()
  set(_quorvel_runtime_default OFF)
endif()
option(QUORVEL_STATIC_RUNTIME "Link OpenSSL, zlib and the C++ runtime into the plug-in binary"
       ${_quorvel_runtime_default})
if(QUORVEL_RELEASE)
  if(NOT (QUORVEL_SSL_ARCHIVE AND QUORVEL_CRYPTO_ARCHIVE AND QUORVEL_ZLIB_ARCHIVE))
    message(FATAL_ERROR "QUORVEL_RELEASE: no static archive for OpenSSL or zlib (libssl.a, libcrypto.a, "
                        "libz.a from libssl-dev and zlib1g-dev)")
  endif()
  set(QUORVEL_STATIC_RUNTIME ON CACHE BOOL "" FORCE)
endif()

set(_quorvel_static "$<BOOL:$<TARGET_PROPERTY:QUORVEL_STATIC_RUNTIME>>")
# The archive or the shared library, by the linking target's property.
function(_quorvel_pick out archive shared)
  set(${out} "$<IF:${_quorvel_static},${archive},${shared}>" PARENT_SCOPE)
endfunction()
_quorvel_pick(QUORVEL_SSL_LINK "${QUORVEL_SSL_ARCHIVE}" "${OPENSSL_SSL_LIBRARY}")
_quorvel_pick(QUORVEL_CRYPTO_LINK "${QUORVEL_CRYPTO_ARCHIVE}" "${OPENSSL_CRYPTO_LIBRARY}")
_quorvel_pick(QUORVEL_ZLIB_LINK "${QUORVEL_ZLIB_ARCHIVE}" "${ZLIB_LIBRARY}")
add_library(quorvel_ssl INTERFACE)
target_include_directories(quorvel_ssl SYSTEM INTERFACE ${OPENSSL_INCLUDE_DIR})
target_link_libraries(quorvel_ssl INTERFACE ${QUORVEL_SSL_LINK} quorvel_crypto)
add_library(quorvel_crypto INTERFACE)
target_include_directories(quorvel_crypto SYSTEM INTERFACE ${OPENSSL_INCLUDE_DIR})
target_link_libraries(quorvel_crypto INTERFACE ${QUORVEL_CRYPTO_LINK} ${CMAKE_DL_LIBS} Threads::Threads)
add_library(quorvel_zlib INTERFACE)
target_include_directories(quorvel_zlib SYSTEM INTERFACE ${ZLIB_INCLUDE_DIRS})
target_link_libraries(quorvel_zlib INTERFACE ${QUORVEL_ZLIB_LINK})

# With every other input static too (gRPC's archives, libcurl built with c-ares), the C library
# goes in as well: no dynamic section, so the binary starts on any Linux kernel whatever its C
# library (musl, an older glibc). Called after cmake/StaticGrpc.cmake and cmake/TrimmedCurl.cmake.
find_library(QUORVEL_LIBC_ARCHIVE NAMES libc.a)
function(quorvel_static_runtime target)
  if(QUORVEL_STATIC_RUNTIME)
    set_target_properties(${target} PROPERTIES QUORVEL_STATIC_RUNTIME ON)
    if(QUORVEL_STATIC_GRPC AND QUORVEL_CURL_ARES AND QUORVEL_LIBC_ARCHIVE)
      target_link_options(${target} PRIVATE -static)
      target_compile_definitions(${target} PRIVATE QUORVEL_FULLY_STATIC)  # for the build record
      message(STATUS "plug-in binary: fully static (no dynamic section)")
    elseif(QUORVEL_RELEASE)
      message(FATAL_ERROR "QUORVEL_RELEASE: the plug-in cannot link fully static: it needs gRPC's archives, a "
                          "libcurl built with c-ares (scripts/install-curl.sh) and libc.a (libc6-dev)")
    else()
      target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
  endif()
endfunction()
if(QUORVEL_STATIC_RUNTIME)
  message(STATUS "plug-in binary: OpenSSL, zlib and the C++ runtime linked in")
endif()
