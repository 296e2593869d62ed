# The content hash of an interface definition: the first 32 bits of the SHA-256 of its QEN_OP rows, as a
# signed integer. Comments do not count, every signature does.
function(qen_content_hash definition out_var)
  file(STRINGS ${definition} rows REGEX "^QEN_OP\\(")
  string(JOIN "\n" text ${rows})
  string(SHA256 digest "${text}")
  string(SUBSTRING ${digest} 0 8 digest)
  math(EXPR hash "0x${digest}")
  if(hash GREATER_EQUAL 2147483648)
    math(EXPR hash "${hash} - 4294967296")
  endif()
  set(${out_var} ${hash} PARENT_SCOPE)
endfunction()
