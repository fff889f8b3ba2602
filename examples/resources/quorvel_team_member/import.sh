# The member's identifier, as the service assigned it (the "_id" of the member).
terraform import quorvel_team_member.example 5f1b2c3d4e5f60718293a4b5
