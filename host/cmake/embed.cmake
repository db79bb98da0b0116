# kestova_embed_folder(<target> <folder> [FUNCTION <qualified C++ name>])
#
# Packs every file under <folder> into the static library <target>: an
# assembly file that pulls the Brotli blobs in with .incbin and a small .cpp
# with the tables, defining `EmbeddedFileSet <FUNCTION>()` (by default
# kestova::embeddedFiles). The pack step runs on every build, so new or
# renamed files are always picked up; it rewrites its outputs only when their
# content changes and keeps compressed blobs by content in a cache, so an
# unchanged folder costs a quick read and nothing is recompiled.
function(kestova_embed_folder target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "FUNCTION" "")
  if(NOT arg_FUNCTION)
    set(arg_FUNCTION "kestova::embeddedFiles")
  endif()
  get_filename_component(folder "${folder}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_generated")
  set(gen_cpp "${out}/${target}.cpp")
  set(gen_asm "${out}/${target}.S")
  set(gen_blob "${out}/${target}.blob")
  add_custom_target(${target}_pack
    COMMAND pack_embedded_files
            --folder "${folder}" --out-dir "${out}" --name "${target}"
            --function "${arg_FUNCTION}" --cache "${out}/cache"
    BYPRODUCTS "${gen_cpp}" "${gen_asm}" "${gen_blob}"
    DEPENDS pack_embedded_files
    COMMENT "Packing ${folder} into ${target}"
    VERBATIM)
  add_library(${target} STATIC "${gen_cpp}" "${gen_asm}")
  add_dependencies(${target} ${target}_pack)
  # .incbin inputs appear in no depfile: name the blob here.
  set_source_files_properties("${gen_asm}" PROPERTIES OBJECT_DEPENDS "${gen_blob}")
  set_source_files_properties("${gen_cpp}" "${gen_asm}" "${gen_blob}" PROPERTIES GENERATED TRUE)
  target_link_libraries(${target} PUBLIC kestova_core)
endfunction()
