# Run by CPack once it has staged the files of a package, before it packs them.
# CPack makes the staging folders above the install's own (./usr of the Debian
# package) by the umask: every folder staged gets 0755, as the install gives
# its own. The files already have their modes from install().
foreach(staged IN LISTS CPACK_TEMPORARY_INSTALL_DIRECTORY)
    execute_process(COMMAND find "${staged}" -type d -exec chmod 0755 {} +
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
