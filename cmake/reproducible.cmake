# Builds of one source give the same files wherever the tree lies: every build type records the
# tree's own paths (in debugging information, file names, assertions) as relative to its top.
get_filename_component(skirmora_source_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
add_compile_options(-ffile-prefix-map=${skirmora_source_root}=.)
unset(skirmora_source_root)
