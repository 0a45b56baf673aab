# Warnings, floating-point discipline and sanitizer builds shared by every target.
set(TINELO_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")

add_compile_options(-Wall -Wextra -Wno-unused-parameter
                    # The engine's arithmetic is fixed operation by operation: no fused
                    # multiply-add contraction, no fast-math reassociation.
                    -ffp-contract=off)

if(TINELO_SANITIZE)
  add_compile_options(-fsanitize=${TINELO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TINELO_SANITIZE})
endif()
