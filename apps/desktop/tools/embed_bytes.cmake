# Writes the bytes of INPUT as a C++ array named SYMBOL (with SYMBOL + "Size") into OUTPUT, in
# namespace ortle::desktop. Run as `cmake -DINPUT=… -DOUTPUT=… -DSYMBOL=… -P embed_bytes.cmake`.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
get_filename_component(name ${INPUT} NAME)
file(WRITE ${OUTPUT}.tmp "// Made at build time from ${name}.\n#include <cstddef>\n#include <cstdint>\n\nnamespace ortle::desktop {\n\nextern const std::uint8_t ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}Size;\nconst std::uint8_t ${SYMBOL}[] = {\n${bytes}\n};\nconst std::size_t ${SYMBOL}Size = ${size};\n\n}  // namespace ortle::desktop\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
