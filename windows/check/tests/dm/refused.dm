# The DM refuses the log-in with its own text.
long Application.ErrNumber -2147220990
text Application.ErrDescription Invalid user name or password.
