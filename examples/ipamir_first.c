/* The cheapest assignment with 1 or 2 true, when 1 true costs 3 and 2 true
 * costs 2. */
#include <stdio.h>

#include <minfalse/ipamir.h>

int main(void) {
    void* s = ipamir_init();
    ipamir_add_hard(s, 1);
    ipamir_add_hard(s, 2);
    ipamir_add_hard(s, 0); /* the hard clause: 1 or 2 */
    ipamir_add_soft_lit(s, 1, 3);
    ipamir_add_soft_lit(s, 2, 2);
    int status = ipamir_solve(s); /* 30: proved optimal */
    printf("status %d, cost %llu: %d %d\n", status, (unsigned long long)ipamir_val_obj(s), ipamir_val_lit(s, 1),
           ipamir_val_lit(s, 2));
    ipamir_release(s);
    return 0;
}
