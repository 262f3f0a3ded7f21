# Writes OUTPUT, a C++ file defining the bytes of INPUT as NAME[] and its size
# as NAME's counterpart SIZE_NAME: run as cmake -P at build time.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.part" "// Written by the build from ${INPUT_NAME}.\n#include <cstddef>\n"
  "extern const unsigned char ${NAME}[];\nextern const std::size_t ${SIZE_NAME};\n"
  "const unsigned char ${NAME}[] = {\n${bytes}};\nconst std::size_t ${SIZE_NAME} = ${size};\n")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
