# cmake -DDEFINITION=qen_api.def -DHEADER=qen_content_hash.h -DWORK=dir -P content_hash_test.cmake
# The built hash is the definition's; a changed signature changes it, a changed comment does not.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/QenContentHash.cmake)

qen_content_hash(${DEFINITION} built)
file(READ ${HEADER} header)
if(NOT header MATCHES "kContentHash = ${built};")
  message(FATAL_ERROR "the generated header does not carry the definition's hash ${built}")
endif()

file(READ ${DEFINITION} text)
string(REPLACE "QEN_OP(1, archive_doc, Nothing, (const Text& doc_id, F64 now))"
  "QEN_OP(1, archive_doc, Nothing, (const Text& doc_id, U32 now))" changed_signature "${text}")
string(REPLACE "// Type words:" "// The type words:" changed_comment "${text}")
if(changed_signature STREQUAL text OR changed_comment STREQUAL text)
  message(FATAL_ERROR "the definition no longer has the rows this test edits")
endif()

file(WRITE ${WORK}/signature.def "${changed_signature}")
file(WRITE ${WORK}/comment.def "${changed_comment}")
qen_content_hash(${WORK}/signature.def after_signature)
qen_content_hash(${WORK}/comment.def after_comment)
if(after_signature EQUAL built)
  message(FATAL_ERROR "changing a signature kept the hash ${built}")
endif()
if(NOT after_comment EQUAL built)
  message(FATAL_ERROR "changing a comment changed the hash")
endif()
