# What the plug-in binary was built with, so that its start can say so in the log: for libcurl,
# OpenSSL, gRPC and protobuf, whether they are linked in and which Debian package version they
# come from (the upstream versions the binary asks the libraries themselves at run time).
# Defines quorvel_build_record(TARGET), which passes them to build_record.cpp.
find_program(QUORVEL_DPKG_QUERY dpkg-query)
# The target's Debian architecture: with multiarch, a package may be installed for several.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(_quorvel_deb_arch arm64)
else()
  set(_quorvel_deb_arch amd64)
endif()
if(QUORVEL_DPKG_QUERY AND EXISTS /var/lib/dpkg/status)
  # An upgraded package configures again, so the record never names the version it replaced.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS /var/lib/dpkg/status)
endif()
function(_quorvel_debian_version out package)
  set(version "")
  if(QUORVEL_DPKG_QUERY)
    execute_process(COMMAND ${QUORVEL_DPKG_QUERY} -W -f=\${Version} ${package}:${_quorvel_deb_arch}
                    OUTPUT_VARIABLE version ERROR_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      set(version "")
    endif()
  endif()
  if(version STREQUAL "")
    set(version "unknown")
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

function(_quorvel_linkage out static)
  if(${static})
    set(${out} "static" PARENT_SCOPE)
  else()
    set(${out} "shared" PARENT_SCOPE)
  endif()
endfunction()

if(QUORVEL_CURL_PREFIX AND EXISTS "${QUORVEL_CURL_PREFIX}/DEBIAN_VERSION")
  file(STRINGS "${QUORVEL_CURL_PREFIX}/DEBIAN_VERSION" _quorvel_curl_deb LIMIT_COUNT 1)
else()
  _quorvel_debian_version(_quorvel_curl_deb libcurl4-openssl-dev)
endif()
_quorvel_debian_version(_quorvel_ssl_deb libssl-dev)
_quorvel_debian_version(_quorvel_grpc_deb libgrpc++-dev)
_quorvel_debian_version(_quorvel_protobuf_deb libprotobuf-dev)
_quorvel_linkage(_quorvel_curl_link QUORVEL_CURL_PREFIX)
_quorvel_linkage(_quorvel_ssl_link QUORVEL_STATIC_RUNTIME)
_quorvel_linkage(_quorvel_grpc_link QUORVEL_STATIC_GRPC)

function(quorvel_build_record target)
  target_compile_definitions(${target} PRIVATE
    "QUORVEL_VERSION=\"${PROJECT_VERSION}\""
    "QUORVEL_RECORD_CURL=\"${_quorvel_curl_link}, Debian ${_quorvel_curl_deb}\""
    "QUORVEL_RECORD_OPENSSL=\"${_quorvel_ssl_link}, Debian ${_quorvel_ssl_deb}\""
    "QUORVEL_RECORD_GRPC=\"${_quorvel_grpc_link}, Debian ${_quorvel_grpc_deb}\""
    "QUORVEL_RECORD_PROTOBUF=\"${_quorvel_grpc_link}, Debian ${_quorvel_protobuf_deb}\"")
endfunction()
message(STATUS "build record: libcurl ${_quorvel_curl_link} (${_quorvel_curl_deb}), OpenSSL ${_quorvel_ssl_link} "
               "(${_quorvel_ssl_deb}), gRPC and protobuf ${_quorvel_grpc_link} (${_quorvel_grpc_deb}, ${_quorvel_protobuf_deb})")
