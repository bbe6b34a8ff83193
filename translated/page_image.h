// Builds an edition's page table from its list of pages at compile time,
// and checks the list: ascending page bases, each named after its base.
#pragma once

#include "translated/page_tables.h"

struct page_image {
    page_table entries;
};

template <int N>
constexpr page_image make_page_image(const translated_page (&pages)[N]) {
    page_image image{};
    for (const translated_page& page : pages) image.entries[page.slot()] = page.code;
    return image;
}

template <int N>
constexpr bool well_formed(const translated_page (&pages)[N], const char* prefix) {
    for (int i = 0; i < N; ++i) {
        const translated_page& page = pages[i];
        if (page.base % PAGE_SIZE != 0 || page.base > PC_MASK) return false;
        if (i > 0 && page.base <= pages[i - 1].base) return false;
        const char* name = page.function;
        for (const char* p = prefix; *p; ++p, ++name)
            if (*name != *p) return false;
        for (int shift = 20; shift >= 0; shift -= 4, ++name)
            if (*name != "0123456789abcdef"[(page.base >> shift) & 0xF]) return false;
        if (*name != '\0') return false;
    }
    return true;
}
