# Warnings on everywhere; the project builds clean with them.
add_compile_options(-Wall -Wextra)

if(WEXA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
