/* A tiny-model DOS .COM: one 64 KB segment, the PSP at 0, the image loaded
   at 100h, then the BSS, the heap, and the stack at the top. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* Stack and the least heap the program may have; -Wl,--defsym changes them.
   The DOS suite measures under 2 KB of stack at most (ZARLOT.COM); 5 KB
   leaves room for interrupt handlers that run on it. */
ZARLO_STACK_SIZE = DEFINED(ZARLO_STACK_SIZE) ? ZARLO_STACK_SIZE : 0x1400;
ZARLO_MIN_HEAP = DEFINED(ZARLO_MIN_HEAP) ? ZARLO_MIN_HEAP : 0x2000;

__psp = 0;

SECTIONS
{
  . = 0x100;
  .text : { KEEP(*(.text.start)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  __heap_start = ALIGN(4);
  __stack_top = 0xFFF0;
  __stack_limit = __stack_top - ZARLO_STACK_SIZE;
  __heap_end = __stack_limit;
  /DISCARD/ : { *(.eh_frame*) *(.note*) *(.comment) }
}

ASSERT(__heap_end >= __heap_start + ZARLO_MIN_HEAP,
       "the program, its data, heap and stack do not fit one 64 KB segment")
