/* Given to the linker for the program: the code of each kind of tick (see
   common/TickCode.h) starts on a page of its own, so that code kept together
   spans no more pages than it fills. */
SECTIONS
{
  quellix_tick : ALIGN(4096) { *(quellix_tick) }
  quellix_shown : ALIGN(4096) { *(quellix_shown) }
}
INSERT AFTER .text;
