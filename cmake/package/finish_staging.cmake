# Run by CPack on the staging tree, after the install() rules and before the
# package is made: what Debian asks of a package beyond the installed files.
# Compressed man pages (gzip -9n: no name or time stamp, so the same input gives
# the same bytes) and the changelog.

set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
find_program(GZIP gzip REQUIRED)

file(GLOB_RECURSE man_pages LIST_DIRECTORIES false ${root}/share/man/*)
list(FILTER man_pages EXCLUDE REGEX "\\.gz$")
foreach(page IN LISTS man_pages)
  execute_process(COMMAND ${GZIP} -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# A native package (its version has no Debian revision) keeps changelog.gz:
# docs/changelog, what each version added, its newest entry this version's,
# signed by the package's maintainer.
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})
file(READ ${CPACK_KORVANE_CHANGELOG} changelog)
if(NOT changelog MATCHES "^${CPACK_PACKAGE_NAME} \\(([^)]*)\\)" OR
   NOT CMAKE_MATCH_1 STREQUAL CPACK_PACKAGE_VERSION)
  message(FATAL_ERROR "${CPACK_KORVANE_CHANGELOG}: its newest entry is for '${CMAKE_MATCH_1}', "
                      "the package is ${CPACK_PACKAGE_VERSION}")
endif()
# The newest entry's trailer names whoever builds this package.
string(FIND "${changelog}" "\n -- " trailer)
string(SUBSTRING "${changelog}" 0 ${trailer} before)
string(SUBSTRING "${changelog}" ${trailer} -1 after)
string(REGEX REPLACE "^\n -- [^\n]*>  " "\n -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  " after
                     "${after}")
set(changelog "${before}${after}")
file(WRITE ${doc}/changelog "${changelog}")
execute_process(COMMAND ${GZIP} -9nf ${doc}/changelog COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD ${doc}/changelog.gz PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
