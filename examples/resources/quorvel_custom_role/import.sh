# ID: the custom role key, e.g. `example-role`
terraform import quorvel_custom_role.example example-role
