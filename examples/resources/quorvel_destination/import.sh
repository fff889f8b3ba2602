# "<project key>/<environment key>/<destination id>"; credentials read back obscured until the
# next apply sends the configured values again.
terraform import quorvel_destination.kinesis example-project/staging/5f1b2c3d4e5f60718293a4b6
