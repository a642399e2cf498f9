# Warnings on everywhere; the project builds clean with them.
add_compile_options(-Wall -Wextra)

if(WEXA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fuzz builds instrument every library for coverage, so the fuzzers see the code
# they exercise, not only their own entry points.
if(WEXA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
