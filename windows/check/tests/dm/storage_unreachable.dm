# The DM hands out a storage path on a drive this PC does not reach (the DM server's NFS share).
text Version.FilePath Q:\dmserver\docs\4712_v1.pdf
long Profile.DocumentNumber 4712
