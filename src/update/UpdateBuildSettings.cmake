# brimlow_update_build_settings(<library> SERVER_HOST .. PUBLIC_FEED_URL .. PRIVATE_FEED_URL .. PUBLIC_KEY ..
#                               VERSION .. BUILD_NUMBER .. PRIVATE_UPDATES_KEYCHAIN_GROUP .. BUNDLE_IDENTIFIER ..)
# Checks the values and makes a static library that defines UpdateBuildSettings::current() with them.
# A value that cannot work fails the configure step.
function(brimlow_update_build_settings library)
  set(names SERVER_HOST PUBLIC_FEED_URL PRIVATE_FEED_URL PUBLIC_KEY VERSION BUILD_NUMBER
            PRIVATE_UPDATES_KEYCHAIN_GROUP BUNDLE_IDENTIFIER)
  cmake_parse_arguments(ARG "" "${names}" "" ${ARGN})

  if(NOT "${ARG_SERVER_HOST}" STREQUAL "" AND NOT "${ARG_SERVER_HOST}" MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$")
    message(FATAL_ERROR "${library}: the update server host must be a plain host name: '${ARG_SERVER_HOST}'")
  endif()
  if(NOT "${ARG_PUBLIC_FEED_URL}" STREQUAL "" AND NOT "${ARG_PUBLIC_FEED_URL}" MATCHES "^https://[^/?#@]+/[^ ]*$")
    message(FATAL_ERROR "${library}: the public feed must be an https URL: '${ARG_PUBLIC_FEED_URL}'")
  endif()
  if(NOT "${ARG_PRIVATE_FEED_URL}" STREQUAL "")
    if("${ARG_SERVER_HOST}" STREQUAL "")
      message(FATAL_ERROR "${library}: a private feed needs the update server host")
    endif()
    string(REPLACE "." "\\." host_pattern "${ARG_SERVER_HOST}")
    if(NOT "${ARG_PRIVATE_FEED_URL}" MATCHES "^https://${host_pattern}/brimlow/mac/testing/[A-Za-z0-9._-]+$")
      message(FATAL_ERROR "${library}: the private feed must be https://${ARG_SERVER_HOST}/brimlow/mac/testing/<feed name>: "
                          "'${ARG_PRIVATE_FEED_URL}'")
    endif()
  endif()
  if(NOT "${ARG_PUBLIC_FEED_URL}" STREQUAL "" OR NOT "${ARG_PRIVATE_FEED_URL}" STREQUAL "")
    string(LENGTH "${ARG_PUBLIC_KEY}" key_length)
    if(NOT "${ARG_PUBLIC_KEY}" MATCHES "^[A-Za-z0-9+/]+=$" OR NOT key_length EQUAL 44)
      message(FATAL_ERROR "${library}: a build with an update feed needs the Ed25519 public key of its releases "
                          "as base64 of 32 bytes (44 characters)")
    endif()
    if(NOT "${ARG_BUILD_NUMBER}" MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${library}: a build with an update feed needs a build number")
    endif()
    # Updating starts by loading the private channel's credentials, and without the access group that
    # load fails, which leaves every update unavailable.
    string(REPLACE "." "\\." bundle_pattern "${ARG_BUNDLE_IDENTIFIER}")
    if(NOT "${ARG_PRIVATE_UPDATES_KEYCHAIN_GROUP}" MATCHES "^[A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9][A-Z0-9]\\.${bundle_pattern}$")
      message(FATAL_ERROR "${library}: a build with an update feed needs the private-updates access group "
                          "<ten-character team identifier>.<bundle identifier>: '${ARG_PRIVATE_UPDATES_KEYCHAIN_GROUP}'")
    endif()
  endif()

  foreach(name IN LISTS names)
    string(REPLACE "\\" "\\\\" escaped "${ARG_${name}}")
    string(REPLACE "\"" "\\\"" escaped "${escaped}")
    set(UPDATE_${name} "${escaped}")
  endforeach()
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated/${library}/UpdateBuildSettings.cpp)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/UpdateBuildSettings.cpp.in ${generated} @ONLY)
  add_library(${library} STATIC ${generated})
  target_include_directories(${library} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()
