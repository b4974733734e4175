# Install-time steps of Install.cmake, run inside the install script. Files are
# made under the staging root $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}; what is made
# here goes into the install manifest beside the installed files, named as
# CMake names those: by their path under the prefix, without DESTDIR.

set(kestrum_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

macro(kestrum_note_installed relative)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/${relative}")
endmacro()

# A symbolic link at LINK (relative to the prefix) pointing at TARGET; replaces an older one.
macro(kestrum_install_link link target)
    message(STATUS "Linking: ${kestrum_root}/${link} -> ${target}")
    get_filename_component(_kestrum_dir "${kestrum_root}/${link}" DIRECTORY)
    file(MAKE_DIRECTORY "${_kestrum_dir}")
    file(CREATE_LINK "${target}" "${kestrum_root}/${link}" SYMBOLIC)
    kestrum_note_installed("${link}")
endmacro()

# The menu entry, naming the program by its installed path.
macro(kestrum_install_desktop_entry)
    set(BINDIR "${CMAKE_INSTALL_PREFIX}/bin")
    set(_kestrum_entry share/applications/org.example.kestrum.desktop)
    message(STATUS "Installing: ${kestrum_root}/${_kestrum_entry}")
    configure_file("${KESTRUM_SOURCE_DIR}/desktop/org.example.kestrum.desktop.in" "${kestrum_root}/${_kestrum_entry}"
                   @ONLY)
    kestrum_note_installed("${_kestrum_entry}")
endmacro()

# The phone book at BOOK (relative to the prefix) unless something is there already: a copy of
# the quick-start book KESTRUM_QUICK_START_BOOK when it holds contacts (never in a tree staged
# under DESTDIR, which is no one's own), else an empty one.
macro(kestrum_install_phone_book book)
    set(_kestrum_book "${kestrum_root}/${book}")
    set(_kestrum_contacts 0)
    if(EXISTS "${_kestrum_book}" OR IS_SYMLINK "${_kestrum_book}")
        message(STATUS "Phone book kept: ${_kestrum_book}")
    else()
        if("$ENV{DESTDIR}" STREQUAL "" AND KESTRUM_SQLITE3 AND EXISTS "${KESTRUM_QUICK_START_BOOK}")
            execute_process(COMMAND "${KESTRUM_SQLITE3}" -readonly "${KESTRUM_QUICK_START_BOOK}"
                                    "SELECT count(*) FROM TableT"
                            OUTPUT_VARIABLE _kestrum_contacts OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                            RESULT_VARIABLE _kestrum_rc)
            if(NOT _kestrum_rc EQUAL 0 OR NOT _kestrum_contacts MATCHES "^[0-9]+$")
                set(_kestrum_contacts 0)
            endif()
        endif()
        get_filename_component(_kestrum_folder "${_kestrum_book}" DIRECTORY)
        get_filename_component(_kestrum_name "${_kestrum_book}" NAME)
        file(MAKE_DIRECTORY "${_kestrum_folder}")
        if(_kestrum_contacts GREATER 0)
            # SQLite's own copy, whole and consistent even while the built program has the book open.
            execute_process(COMMAND "${KESTRUM_SQLITE3}" "${KESTRUM_QUICK_START_BOOK}" ".backup ${_kestrum_name}"
                            WORKING_DIRECTORY "${_kestrum_folder}" RESULT_VARIABLE _kestrum_rc)
            if(NOT _kestrum_rc EQUAL 0)
                file(REMOVE "${_kestrum_book}")
                message(FATAL_ERROR "Could not copy ${KESTRUM_QUICK_START_BOOK} to ${_kestrum_book}")
            endif()
            message(STATUS "Phone book copied, with its ${_kestrum_contacts} contacts, from ${KESTRUM_QUICK_START_BOOK}: "
                           "${_kestrum_book}")
        else()
            execute_process(COMMAND "${KESTRUM_MAKEBOOK}" "${_kestrum_book}" RESULT_VARIABLE _kestrum_rc)
            if(NOT _kestrum_rc EQUAL 0)
                message(FATAL_ERROR "Could not make the phone book ${_kestrum_book}")
            endif()
            message(STATUS "Phone book made, empty: ${_kestrum_book}")
        endif()
    endif()
endmacro()

# The list of what was installed, relative to the prefix, for scripts/uninstall.
macro(kestrum_write_installed_list listed)
    set(_kestrum_lines "${listed}\n")
    foreach(_kestrum_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        file(RELATIVE_PATH _kestrum_rel "${CMAKE_INSTALL_PREFIX}" "${_kestrum_file}")
        if(NOT _kestrum_rel MATCHES "^\\.\\./")
            string(APPEND _kestrum_lines "${_kestrum_rel}\n")
        endif()
    endforeach()
    message(STATUS "Installing: ${kestrum_root}/${listed}")
    file(WRITE "${kestrum_root}/${listed}" "${_kestrum_lines}")
endmacro()
