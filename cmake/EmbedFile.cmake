# cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=identifier -P EmbedFile.cmake
# Writes the bytes of INPUT as a C++ array named velmarr::resources::NAME.
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _length)
math(EXPR _size "${_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" _bytes "${_bytes}")
file(WRITE "${OUTPUT}"
"// Generated from ${INPUT}\nnamespace velmarr::resources\n{\n    extern const unsigned char ${NAME}[];\n    extern const int ${NAME}Size;\n    const unsigned char ${NAME}[] = {\n${_bytes}\n    };\n    const int ${NAME}Size = ${_size};\n}\n")
