# Installation and the two Debian packages (scripts/package): "quorvex", the desktop program with
# the module and the host libraries, and "quorvex-servidor", the application server as a system
# service. Dependencies come from dpkg-shlibdeps.

set(QVX_EMPAQUETADO ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS quorvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cliente)
install(TARGETS quorvex_modulo QOrParams QOrError QOrGnFunci LIBRARY DESTINATION ${QVX_LIBDIR_PRIVADA} COMPONENT cliente)
install(FILES ${QVX_EMPAQUETADO}/quorvex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT cliente)
install(FILES ${QVX_EMPAQUETADO}/quorvex.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT cliente)

install(TARGETS quorvex-servidor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT servidor)
install(FILES ${QVX_EMPAQUETADO}/quorvex-servidor.service DESTINATION lib/systemd/system COMPONENT servidor)
install(FILES ${QVX_EMPAQUETADO}/quorvex-servidor.sysusers DESTINATION lib/sysusers.d RENAME quorvex.conf COMPONENT servidor)
install(FILES ${QVX_EMPAQUETADO}/servidor.conf DESTINATION /etc/quorvex COMPONENT servidor)

# Icons in the usual sizes, drawn from the SVG when rsvg-convert is there (scripts/setup installs it).
find_program(QVX_RSVG rsvg-convert)
find_program(QVX_GZIP gzip REQUIRED)
set(_generados)
if(QVX_RSVG)
  foreach(_t 16 24 32 48 64 128 256)
    set(_png ${CMAKE_BINARY_DIR}/empaquetado/iconos/${_t}/quorvex.png)
    add_custom_command(OUTPUT ${_png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/empaquetado/iconos/${_t}
      COMMAND ${QVX_RSVG} -w ${_t} -h ${_t} -o ${_png} ${QVX_EMPAQUETADO}/quorvex.svg
      DEPENDS ${QVX_EMPAQUETADO}/quorvex.svg VERBATIM)
    list(APPEND _generados ${_png})
    install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_t}x${_t}/apps COMPONENT cliente)
  endforeach()
endif()

# Man pages and the Debian changelog, compressed the way Debian wants them (-n: no time stamp).
function(qvx_comprimido origen destino)
  add_custom_command(OUTPUT ${destino}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/empaquetado
    COMMAND ${QVX_GZIP} -9 -n -c ${origen} > ${destino}
    DEPENDS ${origen} VERBATIM)
endfunction()
qvx_comprimido(${QVX_EMPAQUETADO}/quorvex.1 ${CMAKE_BINARY_DIR}/empaquetado/quorvex.1.gz)
qvx_comprimido(${QVX_EMPAQUETADO}/quorvex-servidor.8 ${CMAKE_BINARY_DIR}/empaquetado/quorvex-servidor.8.gz)
qvx_comprimido(${QVX_EMPAQUETADO}/changelog ${CMAKE_BINARY_DIR}/empaquetado/changelog.Debian.gz)
list(APPEND _generados ${CMAKE_BINARY_DIR}/empaquetado/quorvex.1.gz ${CMAKE_BINARY_DIR}/empaquetado/quorvex-servidor.8.gz
     ${CMAKE_BINARY_DIR}/empaquetado/changelog.Debian.gz)
add_custom_target(paquetes_archivos ALL DEPENDS ${_generados})

install(FILES ${CMAKE_BINARY_DIR}/empaquetado/quorvex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cliente)
install(FILES ${CMAKE_BINARY_DIR}/empaquetado/quorvex-servidor.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT servidor)
foreach(_c cliente servidor)
  set(_p quorvex)
  if(_c STREQUAL "servidor")
    set(_p quorvex-servidor)
  endif()
  install(FILES ${QVX_EMPAQUETADO}/copyright ${CMAKE_BINARY_DIR}/empaquetado/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_p} COMPONENT ${_c})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_VENDOR "Quorvex")
set(CPACK_PACKAGE_CONTACT "Quorvex developers <desarrollo@quorvex.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cliente servidor)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_CLIENTE_PACKAGE_NAME quorvex)
set(CPACK_DEBIAN_CLIENTE_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_CLIENTE_PACKAGE_DEPENDS "fonts-liberation2")
set(CPACK_DEBIAN_CLIENTE_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_CLIENTE_PACKAGE_SUGGESTS "quorvex-servidor")
set(CPACK_COMPONENT_CLIENTE_DESCRIPTION "level assignments for acting-assignment requests
The desktop program of the level-assignment module of a human-resources suite:
for each person and application type, the organisational units (tree nodes,
cost centres with risk areas, work centres) that apply to acting-assignment
requests. It works on an embedded SQLite database or against quorvex-servidor.")
set(CPACK_DEBIAN_SERVIDOR_PACKAGE_NAME quorvex-servidor)
set(CPACK_DEBIAN_SERVIDOR_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVIDOR_PACKAGE_DEPENDS "systemd")
set(CPACK_DEBIAN_SERVIDOR_PACKAGE_SUGGESTS "postgresql")
set(CPACK_COMPONENT_SERVIDOR_DESCRIPTION "application server of the level-assignment module
The providers and operations of the level-assignment module as an HTTP service
(JSON or CBOR, optionally over TLS) for many users, on SQLite or PostgreSQL,
run as a system service with its own account.")
set(CPACK_DEBIAN_SERVIDOR_PACKAGE_CONTROL_EXTRA
    "${QVX_EMPAQUETADO}/debian-servidor/postinst;${QVX_EMPAQUETADO}/debian-servidor/prerm;${QVX_EMPAQUETADO}/debian-servidor/postrm;${QVX_EMPAQUETADO}/debian-servidor/conffiles")
set(CPACK_DEBIAN_SERVIDOR_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
