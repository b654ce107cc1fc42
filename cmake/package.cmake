# The Debian package, built by scripts/package with CPack's DEB generator. It
# holds exactly what the install() rules put in place; the staging script
# (package/finish_staging.cmake) then compresses the man pages and adds the
# changelog, as Debian expects of every package.

include(${CMAKE_CURRENT_LIST_DIR}/package/installed_readme.cmake)
korvane_installed_readme(${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/doc/README.md)
# The README and what it shows or points to: the pictures of the page and the
# measured figures.
install(FILES ${PROJECT_BINARY_DIR}/doc/README.md ${CMAKE_CURRENT_LIST_DIR}/package/copyright
              docs/web-desktop.png docs/web-desktop-dark.png docs/web-phone.png
              docs/performance.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Examples for the sysop's own Prometheus, Alertmanager and Grafana.
install(FILES docs/prometheus/korvane2.rules.yml docs/prometheus/alertmanager.yml
              docs/grafana/korvane2.json
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The --on-page recipes, as the README gives them; examples, so not executable
# until the sysop copies one into place.
install(FILES docs/on-page/page-mail docs/on-page/page-ntfy docs/on-page/page-webhook
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/on-page)
# Drop-ins for the exporter's unit, as its man page and the README give them.
install(FILES docs/systemd/credentials.conf docs/systemd/textfile.conf
              docs/systemd/usernet-group.conf docs/systemd/history.conf
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/korvane2-export.service.d)

# Whoever builds the package for their hosts puts their own address here; the
# default's domain is a reserved one (lintian refuses a .local host).
set(KORVANE_PACKAGE_MAINTAINER "Korvane/2 developers <dev@korvane.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Korvane/2 developers")
set(CPACK_PACKAGE_CONTACT ${KORVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KORVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "node-status monitor for multi-node BBS hosts")
set(CPACK_PACKAGE_DESCRIPTION
    "The nodes of a BBS host share one binary status file, the usernet file, in
which every node keeps a record of its caller and what it is doing.
Korvane/2 shows one line per node in a terminal, re-reads the records in
turn, and lets the sysop rewrite one node's record under a lock on exactly
that record while the nodes keep running.

The package holds five programs: korvane2, the monitor; korvane2-status,
which prints the status lines once or follows the file; korvane2-node, which
sets a node's status from a script; korvane2-export, which feeds the node
states to Prometheus (a metrics listener or node_exporter's text file), to an
MQTT broker, and to a live web page of the nodes for a browser, with a systemd
unit to run it; and usernet-sim, which simulates BBS nodes on a usernet file
for testing.")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# korvane2_VERSION_ARCH.deb; the architecture is CPack's default, the build
# machine's `dpkg --print-architecture`.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies from what the binaries link, by dpkg-shlibdeps, and the helpers
# the maintainer scripts call.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "init-system-helpers (>= 1.62)")
# What Debian's helpers do for a package with a unit: stop it on remove,
# forget its enablement on purge, reload the manager; nothing is enabled or
# started on install.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/package/postinst ${CMAKE_CURRENT_LIST_DIR}/package/prerm
    ${CMAKE_CURRENT_LIST_DIR}/package/postrm)
set(CPACK_STRIP_FILES ON)
# Whatever the builder's umask: 755 for folders, control files as dpkg wants.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package/finish_staging.cmake)
set(CPACK_KORVANE_CHANGELOG ${PROJECT_SOURCE_DIR}/docs/changelog)

include(CPack)
