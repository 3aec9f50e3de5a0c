# Run by cpack once the package is made. Where dpkg-shlibdeps (dpkg-dev) or
# file is missing, cpack only warns and the package depends on nothing: it
# would install on a machine without Qt. Such a package is removed and the
# package step fails.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  execute_process(COMMAND dpkg-deb --field ${package} Depends
                  OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR NOT depends MATCHES "(^|, )libc6( |,|$)")
    file(REMOVE ${package})
    message(FATAL_ERROR "${package}: its dependencies were not computed (Depends: \"${depends}\"), "
                        "so it is removed. cpack needs dpkg-shlibdeps (package dpkg-dev) and file: "
                        "scripts/deps.sh install")
  endif()
endforeach()
