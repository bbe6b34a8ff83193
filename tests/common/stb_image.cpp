// stb_image for the tests that read back the program's own PNG output; the
// program decodes user pictures with libpng and libjpeg-turbo.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>
