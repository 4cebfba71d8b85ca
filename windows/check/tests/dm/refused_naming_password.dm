# The DM refuses the log-in with a text that repeats the password typed.
long Application.ErrNumber -2147220990
text Application.ErrDescription Password alice-secret is not valid for ALICE.
