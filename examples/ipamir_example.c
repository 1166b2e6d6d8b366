/* Whom to invite: Ann (1), Bob (2) and Cid (3). Ann and Bob do not come
 * together, and Cid comes only with Ann. Leaving someone out costs: Ann 4,
 * Bob 3, Cid 2. */
#include <stdio.h>

#include <minfalse/ipamir.h>

static void clause(void* s, int a, int b) {
    ipamir_add_hard(s, a);
    ipamir_add_hard(s, b);
    ipamir_add_hard(s, 0);
}

static void show(void* s, const char* what) {
    int status = ipamir_solve(s);
    if (status == 30)
        printf("%s: cost %llu, %d %d %d\n", what, (unsigned long long)ipamir_val_obj(s), ipamir_val_lit(s, 1),
               ipamir_val_lit(s, 2), ipamir_val_lit(s, 3));
    else
        printf("%s: status %d\n", what, status);
}

int main(void) {
    void* s = ipamir_init();
    clause(s, -1, -2);
    clause(s, -3, 1);
    ipamir_add_soft_lit(s, -1, 4); /* -1 true (Ann left out) costs 4 */
    ipamir_add_soft_lit(s, -2, 3);
    ipamir_add_soft_lit(s, -3, 2);
    show(s, "best");
    ipamir_assume(s, 2); /* for the next solve only */
    show(s, "with Bob");
    ipamir_add_hard(s, 3); /* from now on: Cid comes */
    ipamir_add_hard(s, 0);
    ipamir_assume(s, 2);
    show(s, "with Bob and Cid");
    ipamir_release(s);
    return 0;
}
