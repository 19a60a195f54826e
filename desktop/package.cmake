# The Debian package: `cmake --build build --target package` makes
# build/vornsound_VERSION_ARCH.deb of what `cmake --install` puts down,
# with /usr as the prefix. Its Depends come from the libraries the programs
# and drivers link (dpkg-shlibdeps); the desktop, MIME and icon caches are
# refreshed by the triggers that their packages set on the folders the
# package fills, so the package has no maintainer scripts of its own.

# The version the player reports for --version.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/app/cmdline.cpp version_line REGEX "szVersion\\[\\] = ")
string(REGEX MATCH "[0-9]+(\\.[0-9]+)+" VORN_VERSION "${version_line}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vornsound)
set(CPACK_PACKAGE_VERSION ${VORN_VERSION})
set(CPACK_PACKAGE_VENDOR "VornSound")
set(CPACK_PACKAGE_CONTACT "VornSound Player developers <maintainers@vornsound.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small desktop player for MPEG audio and WAV files")
set(CPACK_PACKAGE_DESCRIPTION
    "VornSound Player plays MPEG audio files (every layer: .mp2, .mp3, .mp1) and\n"
    "RIFF WAV files in a small window with the look of a classic desktop, through\n"
    "the sound server or SDL2. It comes with a recorder, a remote control that\n"
    "reaches a running player, sound drivers to switch between and a help file.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The install runs with DESTDIR set, which tells it to leave the caches alone.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
# Everything is in the one component; naming it keeps the install's
# manifest of a real install (install_manifest.txt, which the uninstall
# target reads) as it is.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The layer's own libraries lie beside the programs (found through $ORIGIN).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
# Loaded at run time, where no linker sees them: libpulse for the sound
# server's own stream and SDL2 for other devices (the drivers), libpng for
# the layer's snapshots.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpulse0, libsdl2-2.0-0, libpng16-16")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")
# The documents a Debian package carries and its man pages compressed.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-docs.cmake)
set(CPACK_VORN_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR}/debian)
include(CPack)
