# `cmake --build build --target package`: a .deb of what the install rules
# install, under /usr. dpkg-shlibdeps finds the libraries the binaries link;
# Depends adds what the program opens at run time without linking it.
set(QUORVEL_PACKAGE_MAINTAINER "Quorvel maintainers <maintainers@quorvel.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_CONTACT "${QUORVEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# RelWithDebInfo binaries carry their debug information; an installed copy need not.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut an exact rectangle of pixels out of a picture")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvel shows a GIF, JPEG, BMP, PNG, WebP, AVIF, HEIC or TIFF picture 1:1.
A rectangle dragged over it is refined one pixel at a time from the keyboard
while a magnifier shows the pixels at the moving border, or typed as numbers;
exactly that block of pixels is then saved as GIF, JPEG, BMP, PNG or WebP, or copied
to the clipboard. Every text is in English and Russian.
.
The package also holds quorvel-cut, which cuts and saves the same way from the
command line.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
execute_process(COMMAND dpkg --print-architecture
    OUTPUT_VARIABLE QUORVEL_DEB_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(QUORVEL_DEB_ARCHITECTURE)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUORVEL_DEB_ARCHITECTURE})
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fonts standing in for the families the windows name, the sound theme of
# the system sounds and Qt's Russian texts of the file dialogs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-liberation2, fonts-dejavu-core, fonts-wine, sound-theme-freedesktop, qt6-translations-l10n")
# Qt's Wayland platform: without it the program runs through XWayland on a
# Wayland desktop, as it does by default anyway.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# Installed folders get 755 whatever the umask of the one who builds.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
