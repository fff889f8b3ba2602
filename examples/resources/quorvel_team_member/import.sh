# ID: the member's identifier as the service assigned it (its `_id`, 24 hexadecimal digits)
terraform import quorvel_team_member.example 5f1b2c3d4e5f60718293a4b5
