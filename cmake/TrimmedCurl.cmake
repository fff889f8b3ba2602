# libcurl for the REST client. QUORVEL_CURL_PREFIX names a static libcurl built for HTTP and HTTPS
# only (scripts/install-curl.sh, from Debian's source of the installed version); Debian's shared
# libcurl4 would load 26 more libraries a start for protocols never spoken. Without it the
# shared one is used, except in a release, which fails instead. Defines quorvel_curl.
set(QUORVEL_CURL_PREFIX "" CACHE PATH "Prefix of a static HTTP-only libcurl (scripts/install-curl.sh)")
add_library(quorvel_curl INTERFACE)
if(QUORVEL_RELEASE AND NOT EXISTS "${QUORVEL_CURL_PREFIX}/lib/libcurl.a")
  message(FATAL_ERROR "QUORVEL_RELEASE: no static libcurl at QUORVEL_CURL_PREFIX='${QUORVEL_CURL_PREFIX}' "
                      "(scripts/install-curl.sh builds it); a release does not link Debian's shared one")
endif()
if(QUORVEL_CURL_PREFIX)
  find_library(QUORVEL_CURL_ARCHIVE NAMES libcurl.a PATHS ${QUORVEL_CURL_PREFIX}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
             REQUIRED)
  target_include_directories(quorvel_curl SYSTEM BEFORE INTERFACE ${QUORVEL_CURL_PREFIX}/include)
  target_compile_definitions(quorvel_curl INTERFACE CURL_STATICLIB)
  # Built with c-ares (scripts/install-curl.sh): names resolve without glibc's NSS, which a fully
  # static binary cannot load.
  file(READ ${QUORVEL_CURL_PREFIX}/lib/pkgconfig/libcurl.pc _quorvel_curl_pc)
  set(QUORVEL_CURL_ARES OFF)
  if(_quorvel_curl_pc MATCHES "libcares")
    find_library(QUORVEL_CARES_ARCHIVE NAMES libcares.a REQUIRED)
    set(QUORVEL_CURL_ARES ON)
  endif()
  target_link_libraries(quorvel_curl INTERFACE ${QUORVEL_CURL_ARCHIVE} ${QUORVEL_CARES_ARCHIVE} quorvel_ssl
                        quorvel_crypto quorvel_zlib Threads::Threads)
  message(STATUS "libcurl: static, HTTP and HTTPS only (${QUORVEL_CURL_ARCHIVE})")
else()
  find_package(CURL REQUIRED)
  target_link_libraries(quorvel_curl INTERFACE CURL::libcurl)
  message(STATUS "libcurl: Debian's shared library (scripts/install-curl.sh builds the lighter static one)")
endif()
