resource "quorvel_team_member" "grace" {
  email        = "grace@example.com"
  first_name   = "Amazing Grace"
  last_name    = "Hopper"
  role         = "admin"
  custom_roles = ["auditor", "ops"]
}

resource "quorvel_team_member" "alan" {
  email        = "alan@example.com"
  custom_roles = ["auditor"]

  # Created after grace, so the emulator lists them in a fixed order.
  depends_on = [quorvel_team_member.grace]
}
